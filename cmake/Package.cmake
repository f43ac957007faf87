# The Debian package: `cpack -G DEB` in the build folder (see README.md).
#
# Library dependencies come from dpkg-shlibdeps. Three needs it cannot see are named here: the
# module engine that the program writes out and opens at run time links libopenmpt; Qt needs its
# platform plugins to open a window, on X and on a Wayland session without X; movies and clips in
# the browser play through GStreamer.
# The desktop, MIME and icon caches and the manual page index are refreshed by the triggers that
# desktop-file-utils, shared-mime-info, hicolor-icon-theme and man-db hold on the folders these
# files go into, so the package needs no maintainer scripts of its own.
set(TORV_PACKAGE_MAINTAINER "TORVView Vantle developers <torvview@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvview)
set(CPACK_PACKAGE_VENDOR "TORVView Vantle developers")
set(CPACK_PACKAGE_CONTACT "${TORV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and player for art-scene files")
set(CPACK_PACKAGE_DESCRIPTION
"TORVView Vantle is a small desktop viewer and player for the files of
the art scene: ANSI and ASCII text art (ans, asc, nfo, txt, diz), drawn
cell by cell with a built-in VGA font of code page 437; pictures (tif,
jpg, jpeg, bmp, gif, png); and tracker modules (xm, mod, it, s3m),
played with volume, amplification and a live oscilloscope. Started with
a file it opens one window for it; started without one it opens a
browser of folders with a preview and playback controls.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TORV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libopenmpt0, qt6-qpa-plugins, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, gstreamer1.0-x, pulseaudio | pipewire-pulse")

include(CPack)
