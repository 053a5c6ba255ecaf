#pragma once
// The journal's former name, for the files not yet moved over to journal.h.
#include "journal.h"
