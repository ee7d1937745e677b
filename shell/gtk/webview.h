// Web views of the shell's windows and the page scheme they load from.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace dovira {

class Shell;

inline constexpr const char* kScheme = "dovira";
inline constexpr const char* kOrigin = "dovira://localhost";

// Registers the page scheme on the default web context (once, before the first view).
void register_page_scheme(Shell& shell);

// A web view for the window `label`, with the bridge injected for the shell's own origin.
// An automation view is controlled by the driver and loads nothing until it navigates.
// With a related view the new view shares its web process.
WebKitWebView* create_web_view(Shell& shell, const std::string& label, bool automation, WebKitWebView* related);

// Hands a web, mail or telephone address to the desktop; other addresses are refused.
bool open_url_externally(const std::string& url, std::string* error);

}  // namespace dovira
