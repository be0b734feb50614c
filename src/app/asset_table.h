// The page build compiled into the program: one brotli stream per file, keyed by its path in the
// build ("/index.html", "/assets/index-<hash>.js"). The table itself is generated at build time
// (generated/assets_table.cpp, from cmake/pack_assets.cmake).
//
//   key     UTF-8 path beginning with "/"
//   begin   first byte of the file's complete brotli stream (RFC 7932)
//   end     one past its last byte
//   size    the file's own size in bytes, so that decoding writes into one buffer of the right size;
//           0 when not recorded (a wrong value costs time, never bytes: decoding grows the buffer)
#pragma once

#include <cstddef>

namespace quarn::assets {

struct StoredAsset {
  const char* key;
  const unsigned char* begin;
  const unsigned char* end;
  std::size_t size = 0;
};

extern const StoredAsset kStoredAssets[];
extern const std::size_t kStoredAssetCount;

}  // namespace quarn::assets
