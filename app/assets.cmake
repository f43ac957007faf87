# Files built into the program. The module engine is a build output: its file is embedded once the
# engine target has linked it.
torv_embed(torv_app ModuleLibraryFile ${TORV_MODULE_ENGINE_FILE} DEPENDS torv_module_engine)
# The splash picture, drawn by tools/make_splash.sh.
torv_embed(torv_app SplashImage ${CMAKE_SOURCE_DIR}/assets/splash/splash.jpg)
