// Engines that an external digest provider could serve. The provider hooks
// are fixed at start-up to defaults that report no provider, so every digest
// takes the engines' own path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/digest/id_hash.h"

namespace morvalin {

// An open digest at the provider.
using TIdHashIntCtx = void*;

struct TIdHashProviderHooks {
  bool (*IsHashingIntfAvail)();
  bool (*IsMD4HashIntfAvail)();
  bool (*IsMD5HashIntfAvail)();
  TIdHashIntCtx (*GetMD4HashInst)();
  TIdHashIntCtx (*GetMD5HashInst)();
  void (*UpdateHashInst)(TIdHashIntCtx context, const uint8_t* bytes, size_t count);
  // Ends the digest and releases the context.
  TIdBytes (*FinalHashInst)(TIdHashIntCtx context);
};

// The hooks in force: the defaults, which report no provider.
const TIdHashProviderHooks& ProviderHooks();

class TIdHashIntF : public TIdHash {
 public:
  static bool IsIntfAvailable();
  // IsIntfAvailable as the object's class answers it.
  virtual bool ClassIsIntfAvailable() const { return IsIntfAvailable(); }

  // Every byte of the array.
  std::string DigestToHex(const TIdBytes& AValue) override;

 protected:
  // Through the provider; raises an error when there is none.
  TIdBytes DigestFromStream(TIdStream& AStream, int64_t ACount) override;
  virtual TIdHashIntCtx OpenProviderContext() = 0;
};

class TIdHashNativeAndIntF : public TIdHashIntF {
 protected:
  // The provider when the object's class can use it, else the native digest.
  TIdBytes DigestFromStream(TIdStream& AStream, int64_t ACount) override;
  virtual TIdBytes NativeDigestFromStream(TIdStream& AStream, int64_t ACount);
};

}  // namespace morvalin
