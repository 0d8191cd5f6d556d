/*
 * Supplies the default provider hooks, which all report no provider, and the two paths between
 * provider and native digest. TIdHashNativeAndIntF asks its object's class whether the provider
 * serves it, and otherwise runs the native digest; the native digest defined here returns an empty
 * result unless a subclass overrides it. The provider path opens a context, then feeds the stream
 * to it in 64 KiB chunks.
 */
#include "scan/digest/id_hash_provider.h"

#include <algorithm>
#include <array>

#include "platform/errors.h"

namespace morvalin {

namespace {

bool NoProvider() { return false; }
TIdHashIntCtx NoContext() { return nullptr; }
void NoUpdate(TIdHashIntCtx /*context*/, const uint8_t* /*bytes*/, size_t /*count*/) {}
TIdBytes NoFinal(TIdHashIntCtx /*context*/) { return {}; }

constexpr TIdHashProviderHooks kDefaultHooks{NoProvider, NoProvider, NoProvider, NoContext,
                                             NoContext,  NoUpdate,   NoFinal};

}  // namespace

const TIdHashProviderHooks& ProviderHooks() { return kDefaultHooks; }

bool TIdHashIntF::IsIntfAvailable() { return ProviderHooks().IsHashingIntfAvail(); }

std::string TIdHashIntF::DigestToHex(const TIdBytes& AValue) {
  return BytesToHex(AValue.data(), AValue.size());
}

TIdBytes TIdHashIntF::DigestFromStream(TIdStream& AStream, int64_t ACount) {
  const TIdHashProviderHooks& hooks = ProviderHooks();
  TIdHashIntCtx context = OpenProviderContext();
  if (context == nullptr) throw Exception("No digest provider is available");
  std::array<uint8_t, 64 * 1024> chunk{};
  try {
    for (int64_t remaining = ACount; remaining > 0;) {
      const auto count = static_cast<size_t>(std::min<int64_t>(remaining, chunk.size()));
      AStream.ReadBuffer(chunk.data(), count);
      hooks.UpdateHashInst(context, chunk.data(), count);
      remaining -= static_cast<int64_t>(count);
    }
  } catch (...) {
    // FinalHashInst also releases the context, so a failing read still calls it before the error
    // goes on.
    hooks.FinalHashInst(context);
    throw;
  }
  return hooks.FinalHashInst(context);
}

TIdBytes TIdHashNativeAndIntF::DigestFromStream(TIdStream& AStream, int64_t ACount) {
  if (ClassIsIntfAvailable()) return TIdHashIntF::DigestFromStream(AStream, ACount);
  return NativeDigestFromStream(AStream, ACount);
}

TIdBytes TIdHashNativeAndIntF::NativeDigestFromStream(TIdStream& /*AStream*/, int64_t /*ACount*/) {
  return {};
}

}  // namespace morvalin
