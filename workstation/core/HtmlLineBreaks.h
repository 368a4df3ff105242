#pragma once

// Break opportunities in the text of an HTML page for a renderer that
// breaks lines at blanks only: Chinese text, which has no blanks between
// its words, would otherwise stand as one word as wide as its sentence.
//
// 1. A mark goes between two characters of the page's text where
//    TextLineBreak.h lets a line break (between Chinese characters, never
//    before a closing mark or after an opening one) and neither is a blank:
//    the renderer breaks at blanks by itself.
// 2. The text runs on across tags (<b>, <td> ...); the mark then goes after
//    the tags, before the next character.
// 3. Markup stays as it is: tags and their attributes, comments, and the
//    text of title, script, style, pre and textarea. An entity (&nbsp;
//    &amp; ...) and a no-break space take no mark on either side.
// 4. A page without such places comes back unchanged, byte for byte.

#include <string>
#include <string_view>

// Results: `html` (UTF-8) with `mark` inserted at every break opportunity.
std::string MarkHtmlLineBreaks(std::string_view html, std::string_view mark = "<wbr>");
