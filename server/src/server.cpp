// Placeholder translation unit until the server's subsystems land.
