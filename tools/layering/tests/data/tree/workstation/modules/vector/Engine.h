// An engine header that brings the hold's header with it.
#pragma once

#include "workstation/casestore/StagedCaseFolder.h"
