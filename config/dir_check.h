// The check made after the operator has typed a directory in the
// configuration editor: when no entry of that name exists, a warning offers
// to ignore that or to create the directory; a failed creation shows an error
// box that the operator acknowledges. The typed path is stored by the caller
// in every case.
//
// Screens (red dialogs, each closed again before check_directory returns):
//   img_dir_missing at (7,12): Ignore button rows 12-14, columns 20-29;
//                              Create button rows 12-14, columns 33-42.
//   img_dos_error at (3,19):   OK button rows 7-9, columns 38-43.
#pragma once

struct StoredImage;

#include <string>

// True when a directory entry of that name exists, directories and plain files
// alike. One trailing backslash is removed first, also from a lone "\", which
// is then looked up as an empty name and never found.
bool directory_entry_exists(const std::string& path);

// Does nothing for an empty path or an existing entry. Otherwise shows the
// warning and waits: I or i (or a left click on Ignore) closes it; C or c (or a
// left click on Create) makes the directory named by the path - only its last
// component, so a missing parent fails - and on failure shows the error box
// until its OK button is clicked. Where no mouse reports, Enter and Escape
// take Ignore (tui/dialog.h). Other keys and clicks are ignored. The chosen
// button shows pressed (dlg_press_button) for its pause.
void check_directory(const std::string& path);

// Shows one of the editor's red error boxes (8 x 45, shown at (3,19), OK
// button at screen rows 7-9, columns 38-43) with the pointer on OK and the
// alert tune, waits for a left click on OK (where no mouse reports Enter,
// Escape or O), shows the button pressed, pauses and closes the box.
void show_error_dialog(const StoredImage& image);
