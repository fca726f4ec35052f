#include <cstdint>
#include <string>
#include <string_view>

#include "listing/file_search.h"
#include "listing/listing.h"
#include "text/cp437.h"

namespace belz::listing {

namespace {

constexpr std::int16_t kNamesPerPage = 15;

// The pattern line. An end of line left pending by an earlier read word
// would answer at once, so it is thrown away first; a word read that the
// user ended with Ctrl-D left nothing, and then nothing is thrown away. An
// ended input counts as the empty answer: the listing shows every file.
std::string read_pattern(console::Console& console, state::SharedState& state) {
  if (state.torment == 1) {
    if (console.text_pending()) console.read_line(79);
    state.torment = 0;
  }
  std::string file_name = console.read_line(80);
  if (file_name.empty()) file_name = "*.*";
  return file_name;
}

void write_heading(console::Console& console, const std::string& file_name) {
  console.write("Directory listing of ");
  console.write(file_name);
  console.write(":\n\n");
}

// True when the name, its line end and the two line breaks and last line of
// a page (".....more" or "Press any key...") fit below the cursor without
// scrolling: a name longer than a row takes the rows it fills.
bool fits_on_page(const console::Screen& screen, const std::string& shown) {
  const std::size_t cells = static_cast<std::size_t>(screen.cursor_column() - 1) + shown.size();
  const std::size_t last_row =
      static_cast<std::size_t>(screen.cursor_row()) + cells / console::kColumns + 3;
  return last_row <= static_cast<std::size_t>(console::kRows);
}

void page_break(console::Console& console, const std::string& file_name) {
  console.write("\n\n.....more");
  console.read_key();
  console.clear_screen();
  write_heading(console, file_name);
}

}  // namespace

void directory(console::Console& console, state::SharedState& state) {
  console.clear_screen();
  std::int16_t count_files = 0;
  console.write("\nFile Name (Enter for *.*): ");
  std::string file_name = read_pattern(console, state);

  FileSearch ffblk;
  int last_file = ffblk.find_first(text::path_from_typed(file_name));
  if (last_file == -1) {
    console.write("\nFile does not exist...\n");
  } else {
    console.write("\n\n");
    write_heading(console, file_name);
  }
  while (last_file == 0) {
    const std::string shown = text::shown_from_path(ffblk.ff_name());
    // Long names fill the screen before fifteen do: the page ends early, so
    // that its heading never scrolls away.
    if (count_files > 0 && !fits_on_page(console.screen(), shown)) {
      count_files = 0;
      page_break(console, file_name);
    }
    console.write(shown);
    console.write("\n");
    last_file = ffblk.find_next();
    // The pause follows every fifteenth name, whether or not more follow.
    if (++count_files == kNamesPerPage) {
      count_files = 0;
      page_break(console, file_name);
    }
  }
  console.write("\n\nPress any key...");
  console.read_key();
}

}  // namespace belz::listing
