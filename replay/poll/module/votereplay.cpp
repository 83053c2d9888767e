// votereplay: the poll replay plug-in, made whole from the framework and the poll folder.
