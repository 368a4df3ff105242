#pragma once

// The application's 12-Lead ECG and Reanalyse commands: they open the
// current case in the 12-lead review, re-analysing it first when asked or
// when it has no analysis yet.

class CQuillon2App;

void RunReview(CQuillon2App& app, bool reanalyse);
