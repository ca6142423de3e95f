// DOS names on a case-sensitive Linux file system.
//
// A name from a record, a setting or the command line is a DOS name: "\" and
// "/" both separate directories, a leading drive letter ("C:") is dropped, and
// "." and ".." keep their meaning. Each component is looked up as spelled; when
// that spelling does not exist, the directory is searched for an entry equal to
// it with letters a-z compared without regard to case (the first in directory
// order wins). So "area.dat", "Area.dat" and "Area.Dat" are one file.
#pragma once

#include <string>

// The host path of an existing entry, or of a new one whose directory exists.
// Components that exist in another case take their on-disk spelling; a last
// component that does not exist at all keeps the spelling given. An empty
// result means a directory on the way does not exist (the caller reports 3).
std::string dos_resolve(const std::string& dos_name);

struct stat;
// The same, and when the entry exists *facts holds its stat (a link followed)
// and *exists is true; saves the caller a second look at the entry.
std::string dos_resolve(const std::string& dos_name, struct stat* facts, bool* exists);

// The host directory part and last component of a DOS name, unresolved.
void dos_split(const std::string& dos_name, std::string* directory, std::string* last_component);

// Letters a-z compared without regard to case; every other byte exactly.
bool dos_same_name(const std::string& a, const std::string& b);

// DOS wildcard match of one name: "?" matches any one character, "*" any run,
// letters without regard to case. A pattern "*.*" matches every name, and a
// name without a dot matches "X.*" as "X" (DOS style: "5" matches "*.*").
bool dos_wildcard_match(const std::string& pattern, const std::string& name);
