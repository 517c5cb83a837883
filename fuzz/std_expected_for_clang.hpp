// Included ahead of every source in the fuzz build. GCC 12's standard library offers
// std::expected only to compilers that announce C++20 concepts in full (__cpp_concepts >=
// 202002L); clang 16 implements what <expected> needs (conditionally trivial special members)
// but still announces 201907L.
#if defined(__clang__) && defined(__cpp_concepts) && __cpp_concepts < 202002L
#undef __cpp_concepts
#define __cpp_concepts 202002L
#endif
