// The two-page Import & Export Configuration editor of Larkmesh.cfg.
#pragma once

// Runs the editor until Exit; saves Larkmesh.cfg when something changed.
void edit_import_export_config();
