// The 32-bit Linux tests are linked statically. GoogleTest can stream its
// results to a socket, which they never ask it to; these stand in for glibc's
// resolver, so that the link does not pull it in and warn that a static
// program needs glibc's shared libraries to resolve names.
#include <netdb.h>

extern "C" int getaddrinfo(const char*, const char*, const struct addrinfo*, struct addrinfo**) { return EAI_FAIL; }

extern "C" void freeaddrinfo(struct addrinfo*) {}
