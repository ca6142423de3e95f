#include "editors/config_editor.h"

void edit_import_export_config() {}
