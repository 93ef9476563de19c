// Making, listing and deleting folders. Single items that fail do not stop the rest.
#pragma once

#include <string>
#include <vector>

// Makes every folder along the path ("/a", "/a/b", "/a/b/c"; a trailing "/" ends it), each
// 0700, or 0755 for machine-wide ones (Program Files, the common Start menu), whatever the
// umask. 1 when the folder exists afterwards; 0 when it does not, or when the path is longer
// than 260 units or relative (nothing made then).
int CreateDirectories(const std::u16string& path);
// CreateDirectories of the part up to the last "/"; 1 for a path without one.
int CreateParentDirectories(const std::u16string& filePath);

// Deletes the folder with everything in it. A relative path is taken against the current
// folder. It is followed from "/" one name at a time and never through ".."; a symbolic link
// above the tree (a home reached as /home -> /var/home) is followed only where the link and
// every folder on the whole way belong to root or this user and nobody else may write them
// (platform::OnlyOwnerMayChange). The folder itself is never a link; inside the tree links are
// removed, never followed, and no other file system is entered. Refuses the folders that
// platform::IsProtectedFolder names (HOME and what holds it, the known folders and what holds
// them, the system's folders). True only when the folder is gone afterwards.
bool DeleteFolderTree(const std::u16string& folder);
// The same deletion without a result.
void RemoveFolderTree(const std::u16string& folder);

// What DeleteFolderContents removes below the folder: everything; only the files (links
// count as files; every folder stays); or only the folders left empty after their own walk
// (every file stays).
enum class ContentRemoval { FilesAndFolders, FilesOnly, EmptyFoldersOnly };
// Walks the folder's tree as DeleteFolderTree does, never following a link, and keeps the
// folder itself. Refuses what DeleteFolderTree refuses; true when the folder could be listed.
bool DeleteFolderContents(const std::u16string& folder, ContentRemoval what);
// In folder/subFolder deletes every file and folder whose name contains `fragment`, then
// removes folder/subFolder itself if that left it empty. The same rules as DeleteFolderTree
// hold for folder/subFolder itself; an empty fragment deletes nothing.
void DeleteMatchingEntries(const std::u16string& folder, const std::u16string& subFolder,
                           const std::u16string& fragment);

// Removes the named entries of the folder, each a single name (a folder among them with
// everything in it), reaching the folder as DeleteFolderTree does and never following a link;
// then the folder itself when that left it empty, unless DeleteFolderTree would refuse it.
// Returns the names that are still there.
std::vector<std::u16string> DeleteFolderEntries(const std::u16string& folder,
                                                const std::vector<std::u16string>& names);
// The read-only attribute's counterpart: gives the owner write permission on the folder and on
// every file and folder below it that lacks it (a folder without it keeps its entries from
// being deleted). Walks the tree as DeleteFolderTree does, following no link, and refuses what
// it refuses. Nothing is deleted.
void ClearReadOnlyTree(const std::u16string& folder);

// Entry names relative to the folder, in the order the file system lists them. With
// `recursive`, a sub-folder (not a link) is listed after its own contents, given as
// "sub/inner".
std::vector<std::u16string> ListFolderEntries(const std::u16string& folder, bool recursive);
// Appends the full path of every file of the folder, then of every sub-folder whose name
// does not begin with ".". 0, or -1 when the folder cannot be listed.
int ListFilesRecursive(const std::u16string& folder, std::vector<std::u16string>& files);
