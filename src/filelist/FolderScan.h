#pragma once

class ListWindow;

// The two folder buttons of the main window: "Add All FLAC File(s) In Folder"
// (PushButton3) and the "..." button beside the output folder box (PushButton7).
namespace FolderScan {

// Stores "Extension", lets the user pick a folder (from "LastFolder", which then
// holds the pick) and appends every FLAC file in it and below it, breadth first,
// with the busy pointer showing meanwhile.
void PushButton3_Click(ListWindow& window);

// Lets the user pick the output folder (from "LastFolderDot", which then holds
// the pick) and puts it into the output folder box with a trailing '/'.
void PushButton7_Click(ListWindow& window);

} // namespace FolderScan
