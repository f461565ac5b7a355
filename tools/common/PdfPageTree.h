#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

// The pages of a PDF as its page tree holds them, whatever its counts claim. MuPDF takes the page
// count from the root's /Count as it stands, sizes its page maps by it and finds a page by number
// through the /Count of every node on the way: a file that claims two billion pages costs gigabytes.
// This walk from the catalog's /Pages enters each node once (a loop, or a second path to a node, is
// cut there), goes at most kMaxDepth levels down and leaves out entries that are neither a page nor
// a node, so its work and memory are bounded by the file's own entries. A page listed more than once
// counts at each place it is listed, as readers show it. It uses MuPDF memory only and must run
// inside the caller's guard.
class PdfPageTree
{
public:
    static const int kMaxDepth = 64;

    struct Facts {
        int pages = 0;           // the pages found
        int claimed = 0;         // what the root's /Count says
        bool loop = false;       // a node met again was left out
        bool repeats = false;    // a page is listed more than once; each listing counts
        bool tooDeep = false;    // nodes below kMaxDepth levels were left out
        bool strays = false;     // entries that are neither a page nor a node were left out
        bool countsAgree = true; // every node's /Count is the number of pages found below it
        // Whether MuPDF's own page lookup finds the same pages by number (it finds a page listed
        // again at each place, as the walk does).
        bool sound() const { return !loop && !tooDeep && !strays && countsAgree; }
    };

    // Walks document's page tree.
    static Facts walk(fz_context* context, pdf_document* document);
    // Walks it and, when it is not sound, rebuilds it as one node that lists the pages found in
    // order, each holding what it inherited on the way down (resources, boxes, rotation; a page
    // listed again keeps what it inherited at its first place), so that MuPDF's page count and
    // lookups agree with the walk.
    static Facts repair(fz_context* context, pdf_document* document);
};
