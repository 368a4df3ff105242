#pragma once

class wxToolBar;

// Lets each labelled tool of the toolbar be as wide as its own label.
// GTK makes every labelled button as wide as the widest one, so twelve
// module buttons need 1200 pixels and the last ones fall into an overflow
// menu on a 1024-pixel screen. Call after Realize; does nothing where the
// toolkit has no such rule.
void LetToolsTakeTheirOwnWidth(wxToolBar* toolbar);
