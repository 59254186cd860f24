// Reaches up.
#include "base/guid.h"
#include "session/session.h"
