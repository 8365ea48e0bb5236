// What the user sees of a run: the lines on standard output, the error and
// warning lines wherever the user looks, and the progress line on standard
// error, kept apart from standard output when both go to one terminal.
//
// Standard output carries every line the tool defines, byte for byte the
// same wherever it goes. An error or warning line is also written to
// standard error, prefixed "oligotally: ", when standard error is not the
// same file as standard output (their device and inode differ), so that a
// run whose output goes to a file still shows its failure on the terminal.
//
// The progress line is rewritten in place on standard error. When standard
// error is a terminal and standard output is the same terminal, every write
// to standard output first erases the progress line, and the line is drawn
// again once the output ends a line; the progress line is never drawn in the
// middle of an output line. When they differ, standard output is left alone.
#pragma once

#include <string>
#include <string_view>

namespace oligotally {

// Prefix of every line this module writes to standard error for the user.
inline constexpr std::string_view stderr_prefix = "oligotally: ";

// An error or warning line, without its line end: to standard output as
// "%s\n", and to standard error (prefixed) when that is another file.
void print_message(std::string_view line);

// A warning for standard error alone (prefixed), whatever standard output
// is: a note that is no part of the output the tool defines.
void print_stderr_note(std::string_view line);

// Called once, before the progress line is first drawn: when standard error
// is a terminal and standard output is that terminal, from here on standard
// output is written through a stream that erases and redraws the progress
// line around each write. Nothing else changes.
void share_terminal_with_progress();

// Draws the progress line ("\r", the line, then erasing to the end of the
// terminal line), or keeps it to draw once standard output ends its line.
void draw_progress_line(const std::string& line);

// Erases the progress line for good and writes the summary line (and a line
// end) in its place.
void end_progress_line(const std::string& summary);

// Whether descriptors a and b are one open file (same device and inode);
// false when either is not open.
bool same_file(int a, int b);

}  // namespace oligotally
