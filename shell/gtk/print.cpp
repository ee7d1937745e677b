#include "shell/gtk/print.h"

#include <glib/gi18n.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <string>

#include "shell/logic/file_bridge.h"
#include "shell/logic/print_page.h"

namespace dovira {
namespace {

GtkPageSetup* page_setup_for(const PrintPaper& p) {
  GtkPageSetup* setup = gtk_page_setup_new();
  bool a4 = p.width_mm == 210 && p.height_mm == 297;
  g_autoptr(GtkPaperSize) paper =
      a4 ? gtk_paper_size_new(GTK_PAPER_NAME_A4)
         : gtk_paper_size_new_custom("dovira-page", "Dovira", p.width_mm, p.height_mm, GTK_UNIT_MM);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_page_setup_set_orientation(setup, p.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin,
                   gtk_page_setup_set_right_margin})
    set(setup, p.margin_mm, GTK_UNIT_MM);
  return setup;
}

// data: the printed view, with a reference of its own taken for this print. (The operation's
// "web-view" property is not read: its getter hands out a reference it does not hold, so reading it
// cost the view one reference per print and the second print destroyed the window.)
void on_finished(WebKitPrintOperation* op, gpointer data) {
  // The page empties its print area when it hears that printing ended.
  auto* view = WEBKIT_WEB_VIEW(data);
  webkit_web_view_evaluate_javascript(view, "window.dispatchEvent(new Event('afterprint'))", -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  g_object_unref(view);
  g_object_unref(op);
}

void on_failed(WebKitPrintOperation*, GError* error, gpointer) {
  g_printerr("dovira-print failed: %s\n", error ? error->message : "unknown");
}

void print_view(WebKitWebView* view, const PrintPaper& paper, const std::string& title) {
  WebKitPrintOperation* op = webkit_print_operation_new(view);
  g_autoptr(GtkPageSetup) setup = page_setup_for(paper);
  webkit_print_operation_set_page_setup(op, setup);
  g_signal_connect(op, "finished", G_CALLBACK(on_finished), g_object_ref(view));
  g_signal_connect(op, "failed", G_CALLBACK(on_failed), nullptr);
  // Tests and scripted runs print straight to a PDF file through GTK's file backend.
  if (const char* out = g_getenv("DOVIRA_PRINT_TO_FILE"); out && *out) {
    g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    g_autofree char* uri = g_filename_to_uri(out, nullptr, nullptr);
    if (!uri) {
      g_printerr("dovira-print failed: not an absolute path: %s\n", out);
      on_finished(op, view);
      return;
    }
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    webkit_print_operation_set_print_settings(op, settings);
    webkit_print_operation_print(op);
    return;
  }
  // A print to a file is proposed under the document's name in the user's documents folder, not as
  // "output.pdf" in the folder the program was started from.
  if (auto folder = first_dialog_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS), g_get_home_dir())) {
    g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
    std::string file = print_file_name(title);
    g_autofree char* uri = g_filename_to_uri((*folder / file).c_str(), nullptr, nullptr);
    if (uri) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    webkit_print_operation_set_print_settings(op, settings);
  }
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  WebKitPrintOperationResponse r =
      webkit_print_operation_run_dialog(op, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
  // A cancelled dialog prints nothing and sends no "finished"; the page still hears the end.
  if (r == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) on_finished(op, view);
}

void on_print_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  PrintPaper paper;
  std::string title;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value && jsc_value_is_string(value)) {
    g_autofree char* text = jsc_value_to_string(value);
    auto j = nlohmann::json::parse(text ? text : "", nullptr, false, true);
    if (j.is_object()) {
      std::string size = j.value("size", std::string());
      std::string margin = j.value("margin", std::string());
      if (auto p = parse_page_rule(size, margin)) paper = *p;
      auto t = j.find("title");
      if (t != j.end() && t->is_string()) title = t->get<std::string>();
    }
  }
  print_view(view, paper, title);
}

}  // namespace

void install_print_handler(WebKitUserContentManager* content, WebKitWebView* view) {
  std::string signal = std::string("script-message-received::") + kPrintHandler;
  g_signal_connect_object(content, signal.c_str(), G_CALLBACK(on_print_message), view, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler(content, kPrintHandler);
}

}  // namespace dovira
