# Writes a GResource description of every file Vite produced, under the prefix /ui.
file(GLOB_RECURSE files RELATIVE ${UI_OUT} ${UI_OUT}/*)
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/ui\">\n")
foreach(f ${files})
  string(APPEND xml "    <file>${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE ${XML} "${xml}")
