# Fails unless the options that `fftconv --help` lists are exactly the
# options that the man page has entries for, naming the ones on one side
# only.
#
#   cmake -DFFTCONV=<fftconv> -DMAN_PAGE=<fftconv.1> -P check_man_page.cmake
#   cmake -DHELP_FILE=<saved help text> -DMAN_PAGE=<fftconv.1> -P check_man_page.cmake
#
# An option line of the help begins, after its indentation, with the
# option's flags, "-x" or "--long-name", separated by commas ("-t, --to
# FORMAT", "-h,--help"). A man page entry is the line after ".TP"; its macro
# (.B, .BR, .BI ...), quotes, font changes and "\-" escapes are taken away
# first, and then its flags are read the same way.

set(flag "--?[A-Za-z0-9][-A-Za-z0-9]*")

# The flags at the start of text, or nothing when it does not begin with
# one. Indented deeper than 8 columns it is a wrapped description line, not
# an option line, whatever it begins with.
function(flags_at_start text out)
  set(found "")
  if(text MATCHES "^([ \t]*)(${flag}([ \t]*,[ \t]*${flag})*)([^-A-Za-z0-9]|$)")
    set(flags "${CMAKE_MATCH_2}")
    string(REPLACE "\t" "        " indent "${CMAKE_MATCH_1}")
    string(LENGTH "${indent}" columns)
    if(columns LESS_EQUAL 8)
      string(REGEX MATCHALL "${flag}" found "${flags}")
    endif()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The lines of text as a list; ";" and brackets would upset CMake's lists.
function(lines_of text out)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(HELP_FILE)
  file(READ "${HELP_FILE}" help)
  set(helpSource "${HELP_FILE}")
else()
  execute_process(COMMAND "${FFTCONV}" --help
    OUTPUT_VARIABLE help ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "fftconv --help exited with ${status}: ${errors}")
  endif()
  set(helpSource "fftconv --help")
endif()

set(inHelp "")
lines_of("${help}" helpLines)
foreach(line IN LISTS helpLines)
  flags_at_start("${line}" flags)
  list(APPEND inHelp ${flags})
endforeach()

file(READ "${MAN_PAGE}" man)
set(inMan "")
set(afterTP OFF)
lines_of("${man}" manLines)
foreach(line IN LISTS manLines)
  if(afterTP)
    string(REGEX REPLACE "^\\.[A-Za-z]+[ \t]*" "" line "${line}")
    # \fB, \f(CW and \f[CR] (its brackets already made parentheses)
    string(REGEX REPLACE "\\\\f(\\([A-Za-z0-9]*\\)|\\(..|.)" "" line "${line}")
    string(REPLACE "\\-" "-" line "${line}")
    string(REPLACE "\\&" "" line "${line}")
    string(REPLACE "\"" "" line "${line}")
    flags_at_start("${line}" flags)
    list(APPEND inMan ${flags})
  endif()
  if(line MATCHES "^\\.TP([ \t]|$)")
    set(afterTP ON)
  else()
    set(afterTP OFF)
  endif()
endforeach()

foreach(side inHelp inMan)
  list(REMOVE_DUPLICATES ${side})
  list(SORT ${side})
endforeach()
if(NOT inHelp)
  message(FATAL_ERROR "no option lines found in ${helpSource}")
endif()
if(NOT inMan)
  message(FATAL_ERROR "no option entries found in ${MAN_PAGE}")
endif()
if(NOT inHelp STREQUAL inMan)
  set(helpOnly ${inHelp})
  list(REMOVE_ITEM helpOnly ${inMan})
  set(manOnly ${inMan})
  list(REMOVE_ITEM manOnly ${inHelp})
  list(JOIN helpOnly " " helpOnly)
  list(JOIN manOnly " " manOnly)
  message(FATAL_ERROR "the man page and ${helpSource} list different options\n"
          "  in --help, not in the man page: ${helpOnly}\n"
          "  in the man page, not in --help: ${manOnly}")
endif()
list(LENGTH inHelp count)
message(STATUS "${count} flags, the same in ${helpSource} and ${MAN_PAGE}")
