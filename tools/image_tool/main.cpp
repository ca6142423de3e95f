// lmx_image_tool: stored screen images between their text form (.screen,
// described in cmake/images.cmake) and their stored form.
//
//   lmx_image_tool compile <foo.screen> <out.cpp>   C++ defining img_foo (the build runs this)
//   lmx_image_tool check <foo.screen>...            parse only; report the first fault of each
//   lmx_image_tool stored <foo.screen> <out.bin>    write the stored form's bytes
//   lmx_image_tool text <in.bin> <img_name>         print the text form of stored bytes
//   lmx_image_tool --help                           the usage on standard output
//
// Exit status 0 on success, 1 on a fault in the input, 2 on a usage error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/image_text.h"
#include "tools/program_name.h"

namespace {

// The reason a file could not be read or written, as the system gives it.
std::string reason() { return errno != 0 ? std::strerror(errno) : "failed"; }

bool read_file(const std::string& path, std::string& contents) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool write_file(const std::string& path, const std::string& contents) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  return static_cast<bool>(out.flush());
}

// Parses a .screen file and checks that the image is named after the file.
bool load_screen(const std::string& path, ImageText& image) {
  std::string text;
  if (!read_file(path, text)) {
    std::cerr << path << ": cannot read: " << reason() << "\n";
    return false;
  }
  std::string error;
  if (!image_text_parse(text, image, error)) {
    std::cerr << path << ": " << error << "\n";
    return false;
  }
  const std::string expected = "img_" + std::filesystem::path(path).stem().string();
  if (image.name != expected) {
    std::cerr << path << ": the image is named " << image.name << " but the file says " << expected << "\n";
    return false;
  }
  return true;
}

std::string cpp_source(const ImageText& image, const std::string& source_path) {
  const std::vector<std::uint8_t> bytes = image_stored_form(image);
  std::ostringstream out;
  out << "// Made by lmx_image_tool from " << std::filesystem::path(source_path).filename().string()
      << "; change that file, not this one.\n"
      << "#include \"tui/window.h\"\n\nnamespace {\nconst std::uint8_t kStoredForm[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(bytes[i]) << ",";
  }
  out << "\n};\n}  // namespace\n\nextern const StoredImage " << image.name << ";\nconst StoredImage "
      << image.name << "{kStoredForm, sizeof kStoredForm};\n";
  return out.str();
}

void print_usage(std::ostream& stream, const char* program) {
  const std::string indent(std::strlen(program), ' ');
  stream << "usage: " << program << " compile <foo.screen> <out.cpp> | check <foo.screen>... |\n"
         << "       " << indent << " stored <foo.screen> <out.bin> | text <in.bin> <img_name>\n"
         << "Converts stored screen images between their text form (.screen) and the\n"
            "stored form; compile writes the C++ source the build uses.\n";
}

int usage(const char* program) {
  print_usage(std::cerr, program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = program_name(argv[0]);
  if (printed_version(argc, argv)) return 0;
  if (argc == 2 && std::string(argv[1]) == "--help") {
    print_usage(std::cout, program);
    return 0;
  }
  if (argc < 3) return usage(program);
  const std::string command = argv[1];
  if (command == "compile" && argc == 4) {
    ImageText image;
    if (!load_screen(argv[2], image)) return 1;
    if (!write_file(argv[3], cpp_source(image, argv[2]))) {
      std::cerr << argv[3] << ": cannot write: " << reason() << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "check") {
    int status = 0;
    for (int i = 2; i < argc; ++i) {
      ImageText image;
      if (!load_screen(argv[i], image)) status = 1;
    }
    return status;
  }
  if (command == "stored" && argc == 4) {
    ImageText image;
    if (!load_screen(argv[2], image)) return 1;
    const std::vector<std::uint8_t> bytes = image_stored_form(image);
    if (!write_file(argv[3], std::string(bytes.begin(), bytes.end()))) {
      std::cerr << argv[3] << ": cannot write: " << reason() << "\n";
      return 1;
    }
    return 0;
  }
  if (command == "text" && argc == 4) {
    std::string contents;
    if (!read_file(argv[2], contents)) {
      std::cerr << argv[2] << ": cannot read: " << reason() << "\n";
      return 1;
    }
    const std::vector<std::uint8_t> bytes(contents.begin(), contents.end());
    ImageText image;
    if (!image_from_stored(bytes, argv[3], image)) {
      std::cerr << argv[2] << ": not a stored screen image\n";
      return 1;
    }
    std::cout << image_text_format(image);
    return 0;
  }
  return usage(program);
}
