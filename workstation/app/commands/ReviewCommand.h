#pragma once

// The application's 12-Lead ECG and Reanalyse commands: they open the
// current case in the 12-lead review, re-analysing it first when asked or
// when it has no analysis yet.

class CQuillon2App;

void RunReview(CQuillon2App& app, bool reanalyse);

// The caliper dialog on the current case (mode 0 after a recording, 1 for
// Reanalyse). Results: true when the case was measured again.
bool RunCaliperCommand(CQuillon2App& app, int mode);
