// The json format's output made into the package's objects in one pass, as
// fftfilter.read gives them: each run object a Run, each paragraph object
// a Paragraph, everything else the dicts, lists, strs, ints, floats, bools
// and None of json.loads. Equal values a paragraph or run holds (its page,
// alignment, indents, line height, lines, tab stops, attributes) are one
// object, shared by all that hold it, so a document of millions of
// paragraphs takes little more than their texts.
#pragma once

#include <Python.h>

#include "python/src/result_buffer.h"

namespace fft::python {

// The Python classes the objects are made of: Run (a tuple of text, font,
// size, attributes, page, tabs) and Paragraph (with the slots text, page,
// alignment, _indents, line_height, lines, tab_stops, table, _runs).
struct DocumentClasses {
    PyObject* run;
    PyObject* paragraph;
};

// The document object of the json output held in json (one line, the
// json format's), or null with a Python exception set. The pages of json
// are given back as they are read, so the output is never held beside the
// whole of what is made of it. Python's signal handlers run as it goes: one
// that raises stops it (null, the handler's exception set). Called with the
// GIL.
PyObject* DocumentObjects(ResultBuffer& json, const DocumentClasses& classes);

}  // namespace fft::python
