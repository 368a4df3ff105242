#pragma once
// The start page's Database Management command.

class CQuillon2App;

// Runs the case manager on the application's case database, current case and
// settings, as a modal window.
void RunCaseManager(CQuillon2App& app);
