/* A bare WebKitGTK window loading one file: the yardstick for the shell's start-up. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  /* Only the finished event counts, so the timestamp marks the end of the whole load rather than
     its start or commit. */
  if (event != WEBKIT_LOAD_FINISHED) return;
  /* Prints the loaded URI and the wall-clock time in microseconds to stderr before the main loop
     quits. */
  g_printerr("bare-load %s %" G_GINT64_FORMAT "\n", webkit_web_view_get_uri(view), g_get_real_time());
  gtk_main_quit();
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1280, 820);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  /* The command-line path is turned into a file URI, because the view loads URIs, not paths. */
  gchar *uri = g_filename_to_uri(argv[1], NULL, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
