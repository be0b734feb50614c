# Root certificates compiled into the program from Debian's ca-certificates bundle.
set(QUARN_CA_BUNDLE_FILE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH "PEM bundle of trusted roots")
if(NOT EXISTS ${QUARN_CA_BUNDLE_FILE})
  message(FATAL_ERROR "No CA bundle at ${QUARN_CA_BUNDLE_FILE}: install the ca-certificates package")
endif()
set(ca_asm ${CMAKE_BINARY_DIR}/generated/ca_bundle.S)
file(WRITE ${ca_asm}.tmp
"    .section .rodata
    .global quarn_ca_bundle_begin
    .global quarn_ca_bundle_end
    .balign 16
quarn_ca_bundle_begin:
    .incbin \"${QUARN_CA_BUNDLE_FILE}\"
quarn_ca_bundle_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
file(COPY_FILE ${ca_asm}.tmp ${ca_asm} ONLY_IF_DIFFERENT)
set_source_files_properties(${ca_asm} PROPERTIES OBJECT_DEPENDS ${QUARN_CA_BUNDLE_FILE})
set(QUARN_CA_BUNDLE_SOURCES ${ca_asm})
