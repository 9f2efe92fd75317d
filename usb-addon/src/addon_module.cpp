// The product module: the host resolves napi_register_module_v1 and
// node_api_module_get_api_version_v1 (Node-API version 8) by name.
#include "addon_entry.h"

NODE_API_MODULE(qv_usb, registerUsbAddon)
