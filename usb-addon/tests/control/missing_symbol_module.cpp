// A module that needs a Node-API function no host supplies: loading it with immediate binding
// must fail at load time, while lazy binding would only fail once the function is called.
#include <node_api.h>

extern "C" napi_status napi_qv_function_no_host_has(napi_env env);

namespace {
napi_value callMissing(napi_env env, napi_callback_info /*info*/) {
  napi_qv_function_no_host_has(env);
  return nullptr;
}

napi_value registerModule(napi_env env, napi_value exports) {
  napi_value function = nullptr;
  if (napi_create_function(env, nullptr, 0, callMissing, nullptr, &function) == napi_ok) {
    napi_set_named_property(env, exports, "callMissing", function);
  }
  return exports;
}
}  // namespace

NAPI_MODULE(qv_missing_symbol, registerModule)
