// The pages and the README against the code: every exit status the programs
// define is listed in their man page's EXIT STATUS and in the README's table,
// and no other; every file of the README's table of files is in the FILES
// section of its program's page, and every file there is in the table.
//
// The statuses are read from the one place each program defines them, as
// source text, so a status added there and to no page fails here:
//   shell/arguments.h   kLmxExit...      lmx's own (menu, options)
//   robot/areafix.h     kAreafixExit...  a robot run
//   flim/program_exit.h kExit...         flim
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef LMX_SOURCE_DIR
#error "LMX_SOURCE_DIR must name the source tree"
#endif

namespace {

using Statuses = std::set<int>;

std::string read_source(const std::string& name) {
  std::ifstream in(std::string(LMX_SOURCE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The values of "constexpr int <prefix>Name = N;" in a header.
Statuses code_statuses(const std::string& header, const std::string& prefix) {
  Statuses found;
  const std::string text = read_source(header);
  const std::regex definition("constexpr int " + prefix + "[A-Za-z]+ = ([0-9]+);");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), definition); it != std::sregex_iterator();
       ++it)
    found.insert(std::stoi((*it)[1]));
  return found;
}

// Roff text as a reader sees its characters: escapes of fonts and the
// zero-width character dropped, "\-" a hyphen, "\e" a backslash.
std::string unescaped(const std::string& roff) {
  std::string text;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] != '\\' || i + 1 == roff.size()) {
      text += roff[i];
      continue;
    }
    const char next = roff[++i];
    if (next == 'f' && i + 1 < roff.size()) {
      ++i;  // \fI, \fB, \fR, \fP
    } else if (next == '-') {
      text += '-';
    } else if (next == 'e') {
      text += '\\';
    } else if (next != '&') {
      text += '\\';
      text += next;
    }
  }
  return text;
}

// The lines of a page from ".SH <section>" to the next ".SH".
std::vector<std::string> page_section(const std::string& page, const std::string& section) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : lines_of(read_source(page))) {
    if (line.rfind(".SH ", 0) == 0) {
      inside = line == ".SH " + section;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  EXPECT_FALSE(lines.empty()) << page << " has no section " << section;
  return lines;
}

// The statuses of EXIT STATUS (".TP" then ".B N"), one set per ".SS"
// subsection, or one set when there is none.
std::vector<Statuses> page_statuses(const std::string& page) {
  std::vector<Statuses> groups(1);
  const std::vector<std::string> lines = page_section(page, "EXIT STATUS");
  const std::regex status("\\.B ([0-9]+)");
  std::smatch match;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SS ", 0) == 0 && !groups.back().empty()) groups.emplace_back();
    if (lines[i] == ".TP" && i + 1 < lines.size() && std::regex_match(lines[i + 1], match, status))
      groups.back().insert(std::stoi(match[1]));
  }
  return groups;
}

// The arguments of a macro line, quotes taken off.
std::vector<std::string> macro_arguments(const std::string& line) {
  std::vector<std::string> arguments;
  std::size_t at = line.find(' ');
  while (at != std::string::npos && at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) break;
    if (line[at] == '"') {
      const std::size_t end = line.find('"', at + 1);
      arguments.push_back(line.substr(at + 1, end - at - 1));
      at = end == std::string::npos ? end : end + 1;
    } else {
      const std::size_t end = line.find(' ', at);
      arguments.push_back(line.substr(at, end - at));
      at = end;
    }
  }
  return arguments;
}

// The last component of every file named in a tag of FILES (the line after
// ".TP"): ".IR systems.dat \", \" area.dat" names two, ".IR netmail_dir /N.msg"
// one, ".I KQWTMP.000 \fR... \fPKQWTMP.230" two.
std::set<std::string> page_files(const std::string& page) {
  std::set<std::string> names;
  const std::vector<std::string> lines = page_section(page, "FILES");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    const std::string& tag = lines[i + 1];
    const bool alternating = tag.rfind(".IR ", 0) == 0 || tag.rfind(".BR ", 0) == 0;
    std::string joined;
    for (const std::string& argument : macro_arguments(tag)) {
      if (!joined.empty() && !alternating) joined += ' ';
      joined += unescaped(argument);
    }
    std::size_t start = 0;
    while (start < joined.size()) {
      std::size_t end = joined.size();
      std::size_t separator_size = 0;
      for (const char* separator : {", ", " ... "}) {
        const std::size_t found = joined.find(separator, start);
        if (found < end) {
          end = found;
          separator_size = std::string(separator).size();
        }
      }
      const std::string name = joined.substr(start, end - start);
      names.insert(name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1));
      start = end + separator_size;
    }
  }
  return names;
}

std::string page_files_text(const std::string& page) {
  std::string text;
  for (const std::string& line : page_section(page, "FILES")) text += unescaped(line) + "\n";
  return text;
}

// The first column's numbers of the "| Status | Meaning |" table in the
// README section whose heading starts with the text given.
Statuses readme_statuses(const std::string& heading) {
  Statuses found;
  bool in_section = false;
  bool in_table = false;
  for (const std::string& line : lines_of(read_source("README.md"))) {
    if (line.rfind("# ", 0) == 0 || line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0) {
      in_section = line.find(heading) != std::string::npos;
      in_table = false;
      continue;
    }
    if (!in_section) continue;
    if (line == "| Status | Meaning |") in_table = true;
    if (in_table && line.rfind("| ", 0) == 0 && line.size() > 2 && std::isdigit(line[2]))
      found.insert(std::stoi(line.substr(2)));
  }
  EXPECT_FALSE(found.empty()) << "no status table under \"" << heading << "\" in README.md";
  return found;
}

struct ReadmeFile {
  std::string name;
  std::string page;  // the page whose FILES must name it
};

// The names in backquotes of the first column of the README's table of files
// ("| File | Where | Written by |"); flim's are those that live in $VANTOR
// or in flim's directory.
std::vector<ReadmeFile> readme_files() {
  std::vector<ReadmeFile> files;
  bool in_table = false;
  for (const std::string& line : lines_of(read_source("README.md"))) {
    if (line == "| File | Where | Written by |") {
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    if (line.rfind("|", 0) != 0) break;
    if (line.rfind("|---", 0) == 0) continue;
    const std::size_t first_end = line.find('|', 1);
    const std::string first = line.substr(1, first_end - 1);
    const std::string where = line.substr(first_end + 1, line.find('|', first_end + 1) - first_end - 1);
    const bool is_flims =
        where.find("$VANTOR") != std::string::npos || where.find("flim") != std::string::npos;
    for (std::size_t at = first.find('`'); at != std::string::npos; at = first.find('`', at)) {
      const std::size_t end = first.find('`', at + 1);
      files.push_back({first.substr(at + 1, end - at - 1), is_flims ? "man/flim.1" : "man/lmx.1"});
      at = end + 1;
    }
  }
  EXPECT_FALSE(files.empty()) << "no table of files in README.md";
  return files;
}

TEST(ManPageContents, EveryExitStatusTheCodeDefinesIsListedInThePageAndTheReadme) {
  const Statuses lmx = code_statuses("shell/arguments.h", "kLmxExit");
  const Statuses robot = code_statuses("robot/areafix.h", "kAreafixExit");
  const Statuses flim = code_statuses("flim/program_exit.h", "kExit");
  ASSERT_FALSE(lmx.empty());
  ASSERT_FALSE(robot.empty());
  ASSERT_FALSE(flim.empty());

  const std::vector<Statuses> lmx_page = page_statuses("man/lmx.1");
  ASSERT_EQ(lmx_page.size(), 2u) << "lmx(1): a subsection for the menu and one for the robot";
  EXPECT_EQ(lmx_page[0], lmx);
  EXPECT_EQ(lmx_page[1], robot);
  const std::vector<Statuses> flim_page = page_statuses("man/flim.1");
  ASSERT_EQ(flim_page.size(), 1u);
  EXPECT_EQ(flim_page[0], flim);

  EXPECT_EQ(readme_statuses("The command line"), lmx);
  EXPECT_EQ(readme_statuses("The Areafix robot"), robot);
  EXPECT_EQ(readme_statuses("Using `flim`"), flim);
}

TEST(ManPageContents, TheReadmesFilesAndThePagesFilesAreTheSame) {
  const std::vector<ReadmeFile> files = readme_files();
  std::string table_names;
  for (const ReadmeFile& file : files) {
    SCOPED_TRACE(file.name);
    EXPECT_NE(page_files_text(file.page).find(file.name), std::string::npos)
        << "not in FILES of " << file.page;
    table_names += "`" + file.name + "` ";
  }
  for (const char* page : {"man/lmx.1", "man/flim.1"}) {
    for (const std::string& name : page_files(page)) {
      SCOPED_TRACE(std::string(page) + ": " + name);
      EXPECT_NE(table_names.find(name), std::string::npos) << "not in the README's table of files";
    }
  }
}

}  // namespace
