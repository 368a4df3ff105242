// The hold that gives a case's paths.
#pragma once

class CCaseFolderRead {};
