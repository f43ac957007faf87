# Files built into the program. The module engine is a build output: its file is embedded once the
# engine target has linked it.
torv_embed(torv_app ModuleLibraryFile ${TORV_MODULE_ENGINE_FILE} DEPENDS torv_module_engine)
