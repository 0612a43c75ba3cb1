#pragma once

// A self-signed certificate for 127.0.0.1 and its key, made for the tests
// only: no client trusts it, which is what the tests need.

namespace corvane::testing {

constexpr const char* kLoopbackKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg+zJe1EOqR7Tgk7L3
9rPnGEEenwyeWgUGpJqXiegnI6GhRANCAASbImKkR6oRqyRU4nAUpn3bPSHtUfT9
UFD+caV8kZgV852RsM7PFdlQnku8VBnctMeVMi5st64fCCuFMTxcE454
-----END PRIVATE KEY-----
)";

constexpr const char* kLoopbackCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUZRErJy4yYgGq3IPO3rNsWwLBNpIwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNzA0Mjg1NVoYDzIxMjYxMTIz
MDQyODU1WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASbImKkR6oRqyRU4nAUpn3bPSHtUfT9UFD+caV8kZgV852RsM7PFdlQ
nku8VBnctMeVMi5st64fCCuFMTxcE454o2QwYjAdBgNVHQ4EFgQU7rrF2FvS4zG2
P9xHYPx8IdORBnAwHwYDVR0jBBgwFoAU7rrF2FvS4zG2P9xHYPx8IdORBnAwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQCTiJDL1Y9zmJ3+DX0e92iqJEe9az+Gm8qME6yoFla2lQIgYG2OT87qdQ7xH7WF
mOe3xjXiXHeazHmHyhPmK9YYbKA=
-----END CERTIFICATE-----
)";

}  // namespace corvane::testing
