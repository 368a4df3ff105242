// Hands the print jobs what they need of the patient table: storing,
// finishing and deleting the recorded case's row, and the current
// patient's fields for the labels.
#pragma once

void InstallPrintCaseHooks();
