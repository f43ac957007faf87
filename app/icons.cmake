# The tool-bar icons, drawn by tools/make_icons.py. They go into the shared shell library because
# both the player and the browser put them on their tool bars.
foreach(icon Pause Play Stop Previous Next)
    string(TOLOWER ${icon} file)
    torv_embed(torv_shell ${icon}Icon ${CMAKE_SOURCE_DIR}/assets/icons/${file}.ico)
endforeach()
