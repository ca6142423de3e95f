// The two-page Import & Export Configuration editor of Larkmesh.cfg.
//
// Page 1 (img_config_page1 at (0,0), open for the whole run): the ten matrix
// addresses and the archive, mailer netmail, mailer inbound and packet
// directories, with the Exit and PgDn buttons. Page 2 (img_config_page2 at
// (0,0), opened on top and closed again): the Dup.Dat directory, the cache and
// capacity settings and the three switches, with the PgUp button. Each box is
// edited or toggled by a left click; the PgDn and PgUp keys turn the pages;
// the right button leaves the page (on page 1: the editor). Where no mouse
// reports (tui/dialog.h), Enter and Escape leave the page too, and E and P
// stand for the buttons Exit, PgDn and PgUp; every other key is ignored.
// Values are written bright white on magenta.
//
// The record is loaded on entry and written back on Exit only when an edit,
// toggle or measurement happened on either page; the save applies the cache
// rule (a cache size below 1 is stored as 0 with the cache off) and replaces
// Larkmesh.cfg in one step, so the file is either the old or the new one.
// When the save fails (a full disk, a read-only Larkmesh.cfg) the file stays
// as it was, img_config_not_saved (at (3,19), OK at rows 7-9, columns 38-43)
// says so, and the editor stays on page 1 with the edit; a second Exit that
// fails with nothing changed since leaves without saving.
#pragma once

// Runs the editor until Exit; saves Larkmesh.cfg when something changed.
void edit_import_export_config();

// Runs page 2 until PgUp, its PgUp button or the right button; 1 when
// anything was changed there, else 0. Page 1 must be open under it.
int edit_config_page2();

// Runs the zone, net and node prompts for matrix entry 1 to 10. The node field
// has only the cells left in the 13-cell box after "zone:" and "net/", at
// most 5.
void edit_matrix_address(int entry);
