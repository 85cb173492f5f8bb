"""The reference host application: the SDL window and renderer, the context, the
main loop that feeds the frame's events to the router and runs the continuous-input
step, and the views the host draws itself (library, text page, comic page or strip,
table of contents, image view, favourites, flashcards).

    python3 -m hostapp --root DIR            # window when a display is there, else the tour
    python3 -m hostapp --root DIR --tour demo --shots OUT

`hostapp.sample` prepares the sample library under DIR."""
