// Everything fftconv writes on standard error: its message lines, and the
// progress bar a batch draws on a terminal.
//
// A message names files, and a file name may hold any byte but '/' and
// NUL: a newline would split the line, a terminal control would act on
// the terminal. So each line is escaped as a whole on its way out, the way
// `ls --quoting-style=escape` shows names: \n, \t, \r, \a, \b, \f, \v, \\,
// \0, and \ooo (octal, one per byte) for every other control character,
// byte that is not UTF-8 or character that does not print. Spaces stay as
// they are, since the messages themselves are made of words, and the fixed
// words of every message are plain ASCII, so the escaping changes exactly
// the names and the values the user gave.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fft::fftconv {

// text escaped as described above.
std::string EscapeForTerminal(std::string_view text);

// Writes "fftconv: <line escaped>\n" to standard error in one piece.
void PrintMessage(std::string_view line);

// A command line fftconv cannot run: the reason as a message, then the
// line "Run 'fftconv --help' for the options.".
void PrintUsageError(std::string_view reason);

// Draws the progress line over the previous one, and clears it. The line
// is fftconv's own text (counts and sizes), written as it is.
void ShowProgress(std::string_view line);
void ClearProgress();

// The width in columns of the terminal on standard error, as it is now
// (TIOCGWINSZ), else $COLUMNS, else 80; at least 1.
size_t TerminalWidth();

}  // namespace fft::fftconv
