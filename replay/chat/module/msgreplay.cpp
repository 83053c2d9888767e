// msgreplay: the chat replay plug-in, made whole from the framework and the chat folder.
