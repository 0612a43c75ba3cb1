/*
 * Registers the manager resource; Q_INIT_RESOURCE must be used outside any namespace.
 */
#include "ui/resources.h"

#include <QtGlobal>

void loadManagerResources() { Q_INIT_RESOURCE(manager); }
