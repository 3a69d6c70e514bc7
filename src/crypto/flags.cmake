# Processor-specific hash compressions: each file is built for its instruction set and called
# only after the processor is known to have it (see sha1.cpp, sha256.cpp, sha512.cpp and
# scrypt.cpp). Included from src/.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/crypto/sha256_sse41.cpp"
    PROPERTIES COMPILE_OPTIONS "-mssse3;-msse4.1")
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/crypto/sha256_avx2.cpp"
    PROPERTIES COMPILE_OPTIONS "-mssse3;-msse4.1;-mavx;-mavx2;-mbmi;-mbmi2")
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/crypto/sha256_shani.cpp"
    PROPERTIES COMPILE_OPTIONS "-mssse3;-msse4.1;-msha")
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/crypto/sha1_ssse3.cpp"
    PROPERTIES COMPILE_OPTIONS "-mssse3")
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/crypto/sha1_avx2.cpp"
    PROPERTIES COMPILE_OPTIONS "-mssse3;-mavx;-mavx2;-mbmi2")
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/crypto/sha1_shani.cpp"
    PROPERTIES COMPILE_OPTIONS "-mssse3;-msse4.1;-msha")
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/crypto/sha512_avx2.cpp"
    PROPERTIES COMPILE_OPTIONS "-mssse3;-mavx;-mavx2;-mbmi;-mbmi2")
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/crypto/scrypt_avx2.cpp"
    PROPERTIES COMPILE_OPTIONS "-mavx;-mavx2")
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/crypto/scrypt_avx512.cpp"
    PROPERTIES COMPILE_OPTIONS "-mavx;-mavx2;-mavx512f;-mavx512vl")
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/crypto/sha512_avx512.cpp"
    PROPERTIES COMPILE_OPTIONS "-mssse3;-mavx;-mavx2;-mbmi;-mbmi2;-mavx512f;-mavx512vl")
endif()
