// flim's command line. The two arguments of the importer (area number and
// list file) stay as they always were; options around them choose how a list
// is read and the other things flim can do. An argument that begins with "-"
// is an option unless it is "-" alone or "-" followed by a digit (a negative
// area number); "--" ends the options.
#pragma once

#include <string>
#include <vector>

// How a list is read. Every rule is off unless asked for: then a list is read
// exactly as flim has always read it.
// What a line of the list holds after its name (the name ends at the first
// blank in every shape).
enum class ListShape {
  kNameSizeDate,         // NAME SIZE DATE description (CD-ROM lists)
  kNameDescription,      // NAME description (BBS file lists, DESCRIPT.ION)
  kNameDateDescription,  // NAME YYMMDD description (the big archives' indexes)
};

struct ListRules {
  ListShape shape = ListShape::kNameSizeDate;
  // A line that begins with a blank or a tab continues the description of
  // the line before it, as a line that begins with "|" does.
  bool indented_continuations = false;
  // A line with a name, a size and a date but no description is imported
  // with an empty description instead of being skipped.
  bool empty_descriptions = false;
  // A line whose size field is not a number (separator and column-heading
  // lines) is skipped with the parse-error line.
  bool numeric_sizes = false;
};

// What an import does with the listed files beyond adding them.
struct ImportRules {
  bool takes_diz_descriptions = false;  // --diz
  bool updates_names = false;           // --update
  bool syncs_presence = false;          // --sync
  bool is_preview = false;              // --preview: tell, write nothing
};

struct FlimOptions {
  enum class Mode { kImport, kCheck, kRebuild, kHelp, kVersion, kWrong };
  Mode mode = Mode::kImport;
  ListRules rules;
  ImportRules import;
  std::vector<std::string> arguments;  // area number and list file
  std::string wrong_option;            // kWrong: what was not understood
};

FlimOptions parse_options(int argc, const char* const* argv);

// The usage text of --help (also written to standard error for a wrong
// option), and the line of --version.
std::string usage_text();
std::string version_text();
