#pragma once

// Command identifiers of the workstation's menus and toolbars.
//
// wx takes command ids below 0x7fff only, so a command numbered 0x7fff or
// above (32793, 40180 ...) is moved down by 20000 (40206 becomes 20206);
// lower numbers stay as they are. The rule covers numbers up to 52766; the
// class library's standard commands (New 57600, Exit 57665, About 57664,
// Help 57667) use wx's stock ids instead.
constexpr int CommandId(int number)
{
    return number >= 0x7fff ? number - 20000 : number;
}

// The command number of an id that CommandId made, for a menu whose
// numbers all lie below 12767 or from 0x7fff on (a popup's choice back to
// the number its handler knows).
constexpr int CommandNumber(int id)
{
    return id >= CommandId(0x7fff) && id < 0x7fff ? id + 20000 : id;
}

// The two commands of the main menu's first popup that have no action and
// are removed before the menu is shown.
constexpr int ID_CHANGE_CASEINFO = CommandId(40206);
constexpr int ID_SIMILAR_CASES = CommandId(40228);
