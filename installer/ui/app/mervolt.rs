# The installer application's own resources: the template of its main window, a full-screen
# dialog whose client area shows the wash screen.
dialog 102 "Quendal Installer" 0 0 495 298 "MS Sans Serif" 8
control 65535 static 0 "" 0 0 235 130
end
