/* A window at the top-left corner of the screen that drags one file, as a file manager
 * would: usage drag_source FILE. Prints "ready" once it is shown. */
#include <gtk/gtk.h>
#include <stdio.h>

/* Set once in main before the handlers are connected, then read at each drop. */
static gchar *file_uri;

static void on_drag_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data,
                             guint info, guint time, gpointer user_data) {
    /* GTK finds the end of the list by the NULL entry. */
    gchar *uris[] = {file_uri, NULL};
    (void)widget, (void)context, (void)info, (void)time, (void)user_data;
    gtk_selection_data_set_uris(data, uris);
}

static gboolean on_mapped(GtkWidget *widget, GdkEvent *event, gpointer user_data) {
    (void)widget, (void)event, (void)user_data;
    printf("ready\n");
    /* Output to a pipe is buffered, so without the flush a waiting reader would not see the line. */
    fflush(stdout);
    return FALSE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    /* Checked after gtk_init, which removes GTK's own options from the arguments. */
    if (argc != 2) {
        fprintf(stderr, "usage: drag_source FILE\n");
        return 2;
    }
    /* FILE must be an absolute path; a relative one gives NULL. */
    file_uri = g_filename_to_uri(argv[1], NULL, NULL);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget *box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
    /* Extends the target list of the drag source, so the source has to be set first. */
    gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    /* Connected before the window is shown, or the first map event would be missed. */
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
