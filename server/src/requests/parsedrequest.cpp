/*
 * Defines the constructor and destructor where Sentinel is a complete type, which the unique_ptr
 * member needs to delete it.
 */
#include "requests/parsedrequest.h"

#include "peers/sentinel.h"

ParsedRequest::ParsedRequest() = default;
ParsedRequest::~ParsedRequest() = default;
